// Linked with every object of the platform layer and nothing of the core: the
// build fails if the layer calls up into the core (or into the programs).
int main() { return 0; }
