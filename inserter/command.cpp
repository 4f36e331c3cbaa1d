/*
 * Returns the program to its start-up state: locator, archive and skin state reset, no picture
 * loaded, slot 0 chosen, no step recorded.
 */
#include "core/archive.h"
#include "core/locator.h"
#include "core/program.h"
#include "core/skins.h"
#include "inserter/vellix.h"

namespace vellix {

void ResetState() {
    core::ResetLocator();
    core::ResetArchive();
    core::ResetSkins();
    core::ProgramName = "Vellix";
    // With BitsPerPixel zero, Insert Skin asks for a picture and writes nothing.
    LoadedImage = {};
    WorkImage = {};
    CurrentSlot = 0;
    LastStep.clear();
}

}  // namespace vellix
