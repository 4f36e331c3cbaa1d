#!/usr/bin/env python3
"""Checks the game's archives after each step of the end-to-end road, with a
reader of the archive format of its own (it shares no code with the programs).

  check_archives.py patched GAME ORIGINALS
      both archives in the patched layout, rebuilt from the originals
  check_archives.py inserted GAME BEFORE SLOT PICTURE [TOLERANCE]
      slot's six textures and lobby picture hold PICTURE (512x512 BMP or JPEG,
      decoded here by ImageMagick) scaled by sampling; every other byte of both
      archives as in BEFORE
  check_archives.py slots GAME BEFORE PICTURE SLOT...
      each SLOT's entries either all as in BEFORE or all holding PICTURE
      (exactly), both archives alike; every other byte as in BEFORE; says
      which slots were written
  check_archives.py journal-size GAME SLOT
      prints the length of the journal an insert into SLOT writes
  check_archives.py same GAME OTHER
      both archives byte-identical to OTHER's
  check_archives.py untouched GAME OTHER
      both archives and their backups as in OTHER (a backup absent in one is
      absent in the other)
  check_archives.py either GAME BEFORE AFTER
      both archives byte-identical to BEFORE's, or both to AFTER's (a
      command that is all or nothing across the pair); says which
  check_archives.py each GAME BEFORE AFTER
      each archive byte-identical to its BEFORE or its AFTER self
  check_archives.py backups GAME MADE
      every backup that exists holds the archive of MADE it was made of
  check_archives.py damage KIND FILE [NAME]
      damages the archive FILE: cut-directory (cut half-way through its
      directory), huge-count (EntryCount 32767), name-past-end (cut inside the
      last entry's name), data-outside, negative-size or into-header (the
      data offset, or the stored size, of the entry NAME, else the fourth
      entry: past the end, negative, or its data at byte 0), or renamed (the
      entry NAME's last letter before ".tga" made an "x"); prints the entry
      number of the entry it changed
"""
import os
import struct
import subprocess
import sys

ARCHIVES = ("textures.mw4", "props.mw4")
LOBBY = "shellscripts\\graphics\\multiplayer\\lobbyskins\\skin"


def slot_char(slot):
    if slot == 37:
        return "_"
    code = slot - 1
    return str(code) if code <= 9 else chr(code + 87)


def skin_of(name):
    """(slot, side) for the skin pictures of slots 9 to 37, else None."""
    t = name.strip(" ").lower()
    for slot in range(9, 38):
        c = slot_char(slot)
        for m in range(6):
            if t == "textures\\skin%s%d.tga" % (c, m):
                return slot, 512 >> m
        if t == "%s%s4.tga" % (LOBBY, c):
            return slot, 32
    return None


def read(path):
    data = open(path, "rb").read()
    sig, o1, o2, start, count, o3 = struct.unpack_from("<4siiihh", data, 0)
    at, entries = 20, []
    for p in range(max(count, 0)):
        opaque, content, stored, offset, number, length = struct.unpack_from("<8siiihB", data, at)
        name = data[at + 23:at + 23 + length].decode("latin-1")
        entries.append(dict(pos=p, opaque=opaque, content=content, stored=stored, offset=offset, number=number,
                            name=name, fixed_at=at))
        at += 23 + length
    return data, dict(start=start, count=count, end=at), entries


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def patched(game, originals):
    for name in ARCHIVES:
        data, head, entries = read(os.path.join(game, "resource", name))
        odata, ohead, oentries = read(os.path.join(originals, "resource", name))
        if data[:20] != odata[:20]:
            fail(name + ": header differs from the original")
        if len(entries) != len(oentries):
            fail(name + ": entry count differs")
        at = head["end"]
        skins = 0
        for e, o in zip(entries, oentries):
            if (e["name"], e["number"], e["opaque"]) != (o["name"], o["number"], o["opaque"]):
                fail("%s entry %d: directory fields changed" % (name, e["pos"]))
            if head["start"] + e["offset"] != at:
                fail("%s entry %d: data not contiguous" % (name, e["pos"]))
            blob = data[at:at + e["stored"]]
            at += e["stored"]
            skin = skin_of(e["name"])
            if skin is None:
                if (e["stored"], e["content"]) != (o["stored"], o["content"]):
                    fail("%s entry %d: sizes changed" % (name, e["pos"]))
                ostart = ohead["start"] + o["offset"]
                if blob != odata[ostart:ostart + o["stored"]]:
                    fail("%s entry %d (%s): data differ from the original" % (name, e["pos"], e["name"]))
                continue
            side = skin[1]
            if e["stored"] != 18 + side * side * 3 or e["content"] != e["stored"]:
                fail("%s %s: length %d" % (name, e["name"], e["stored"]))
            if blob[:18] != bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", side, side, 24, 32):
                fail("%s %s: not a 24-bit TGA header" % (name, e["name"]))
            skins += 1
        if at > len(data):
            fail(name + ": data run past the end")
        expected = 174 if name == "textures.mw4" else 29
        if skins != expected:
            fail("%s: %d skin entries, expected %d" % (name, skins, expected))
        print("ok: %s patched (%d entries, %d skin pictures)" % (name, len(entries), skins))


def decode(picture):
    """512x512 picture as rows top first of (blue, green, red), by ImageMagick."""
    raw = subprocess.run(["convert", picture, "-depth", "8", "bgr:-"], check=True, capture_output=True).stdout
    if len(raw) != 512 * 512 * 3:
        fail("%s is not a 512x512 picture" % picture)
    return raw


def same_layout(game, before, name):
    """The archive in GAME and in BEFORE, whose length, header and directory
    must be the same: its bytes, header and entries, and BEFORE's bytes."""
    data, head, entries = read(os.path.join(game, "resource", name))
    bdata, _, _ = read(os.path.join(before, "resource", name))
    if len(data) != len(bdata) or data[:head["end"]] != bdata[:head["end"]]:
        fail(name + ": length, header or directory changed")
    return data, head, entries, bdata


def sampled(source, side):
    """The TGA an insert writes for side: PICTURE scaled by sampling."""
    k = 512 // side
    out = bytearray(bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", side, side, 24, 32))
    for y in range(side):
        row = (k * y * 512) * 3
        for x in range(side):
            s = row + k * x * 3
            out += source[s:s + 3]
    return bytes(out)


def slots(game, before, picture, wanted):
    source = decode(picture)
    tgas = {side: sampled(source, side) for side in (512, 256, 128, 64, 32, 16)}
    written = {}
    for name in ARCHIVES:
        data, head, entries, bdata = same_layout(game, before, name)
        rest = bytearray(data)
        for e in entries:
            skin = skin_of(e["name"])
            if skin is None or skin[0] not in wanted:
                continue
            start = head["start"] + e["offset"]
            now, old = data[start:start + e["stored"]], bdata[start:start + e["stored"]]
            state = "old" if now == old else "new" if now == tgas[skin[1]] else "torn"
            written.setdefault(skin[0], set()).add(state)
            rest[start:start + e["stored"]] = old
        if bytes(rest) != bdata:
            fail(name + ": bytes outside the slots' entries changed")
    for slot in wanted:
        states = written.get(slot, set())
        if len(states) != 1 or "torn" in states:
            fail("slot %d is torn: %s" % (slot, ", ".join(sorted(states)) or "no entries"))
    print("ok: " + ", ".join("slot %d %s" % (s, "written" if written[s] == {"new"} else "as it was")
                             for s in wanted) + "; nothing else changed")


def journal_size(game, slot):
    """The insert's journal: its fields, each piece's block checksums and bytes."""
    size = 16 + 4
    for name, label in (("textures.mw4", "resource\\textures.mw4"), ("props.mw4", "resource\\props.mw4")):
        _, head, entries = read(os.path.join(game, "resource", name))
        size += 2 + len(label) + 16
        for e in entries:
            skin = skin_of(e["name"])
            if skin is None or skin[0] != slot:
                continue
            start = head["start"] + e["offset"]
            blocks = (start + e["stored"] - 1) // 512 - start // 512 + 1
            size += 14 + 4 * blocks + e["stored"]
    print(size)


def inserted(game, before, slot, picture, tolerance):
    source = decode(picture)
    worst, total, samples = 0, 0, 0
    for name in ARCHIVES:
        data, head, entries, bdata = same_layout(game, before, name)
        written = bytearray(data)
        found = 0
        for e in entries:
            skin = skin_of(e["name"])
            if skin is None or skin[0] != slot:
                continue
            side = skin[1]
            start = head["start"] + e["offset"]
            tga = data[start:start + e["stored"]]
            if tga[:18] != bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + struct.pack("<HHBB", side, side, 24, 32):
                fail("%s %s: not a %dx%d TGA" % (name, e["name"], side, side))
            k = 512 // side
            for y in range(side):
                for x in range(side):
                    got = tga[18 + (y * side + x) * 3:18 + (y * side + x) * 3 + 3]
                    s = (k * y * 512 + k * x) * 3
                    for c in range(3):
                        d = abs(got[c] - source[s + c])
                        worst = max(worst, d)
                        total += d
                        samples += 1
            written[start:start + e["stored"]] = bdata[start:start + e["stored"]]
            found += 1
        if found != (6 if name == "textures.mw4" else 1):
            fail("%s: %d entries of slot %d" % (name, found, slot))
        if bytes(written) != bdata:
            fail(name + ": bytes outside slot %d's entries changed" % slot)
    # Two JPEG decoders differ a little, most at sharp colour edges (chroma
    # upsampling): the mean difference must stay within the tolerance, and no
    # sample may be far off. A tolerance of 0 asks for exact pixels.
    mean = total / samples
    if (tolerance == 0 and worst != 0) or mean > tolerance or worst > 64:
        fail("slot %d differs from %s: mean %.2f, largest %d (tolerance %s)" % (slot, picture, mean, worst, tolerance))
    print("ok: slot %d holds %s (mean difference %.2f, largest %d), nothing else changed"
          % (slot, os.path.basename(picture), mean, worst))


def same(game, other):
    for name in ARCHIVES:
        a = open(os.path.join(game, "resource", name), "rb").read()
        b = open(os.path.join(other, "resource", name), "rb").read()
        if a != b:
            fail("%s differs from %s" % (name, other))
    print("ok: both archives byte-identical to " + other)


def untouched(game, other):
    for name in ARCHIVES + tuple(a + "b" for a in ARCHIVES):
        a, b = (os.path.join(g, "resource", name) for g in (game, other))
        if os.path.exists(a) != os.path.exists(b):
            fail("%s is %s in %s" % (name, "present" if os.path.exists(a) else "absent", game))
        if os.path.exists(a) and open(a, "rb").read() != open(b, "rb").read():
            fail("%s differs from %s's" % (name, other))
    print("ok: archives and backups untouched")


def archives(folder):
    return [open(os.path.join(folder, "resource", name), "rb").read() for name in ARCHIVES]


def either(game, before, after):
    now = archives(game)
    if now == archives(before):
        print("ok: both archives as they were")
    elif now == archives(after):
        print("ok: both archives wholly new")
    else:
        fail("the archives are neither both as they were nor both new: " +
             ", ".join("%s %s" % (n, "old" if a == b else "new" if a == c else "torn")
                       for n, a, b, c in zip(ARCHIVES, now, archives(before), archives(after))))


def each(game, before, after):
    for name, a, b, c in zip(ARCHIVES, archives(game), archives(before), archives(after)):
        if a != b and a != c:
            fail("%s is neither as it was nor wholly new" % name)
    print("ok: each archive as it was or wholly new")


def backups(game, made):
    for name, original in zip(ARCHIVES, archives(made)):
        path = os.path.join(game, "resource", name + "b")
        if os.path.exists(path) and open(path, "rb").read() != original:
            fail("%sb does not hold the archive it was made of" % name)
    print("ok: every backup holds its archive")


def damage(kind, path, name=None):
    data, header, entries = read(path)
    data = bytearray(data)
    if kind == "cut-directory":
        del data[20 + (header["end"] - 20) // 2:]
    elif kind == "name-past-end":
        del data[header["end"] - 2:]
    elif kind == "huge-count":
        struct.pack_into("<h", data, 16, 32767)
    elif kind in ("data-outside", "negative-size", "into-header"):
        hit = [e for e in entries if name is None or e["name"].strip(" ").lower() == name.lower()]
        e = hit[0] if name is not None else entries[3]
        field, value = {"data-outside": (16, 0x7FFF0000), "negative-size": (12, -5),
                        "into-header": (16, -header["start"])}[kind]
        struct.pack_into("<i", data, e["fixed_at"] + field, value)
        print(e["number"])
    elif kind == "renamed":
        # The entry NAME under another name of the same length: the archive
        # no longer holds a picture by that name.
        e = [e for e in entries if e["name"].strip(" ").lower() == name.lower()][0]
        data[e["fixed_at"] + 23 + len(e["name"]) - 5] = ord("x")
        print(e["number"])
    else:
        fail("unknown damage " + kind)
    open(path, "wb").write(bytes(data))


def main(argv):
    if len(argv) >= 3 and argv[0] == "patched":
        patched(argv[1], argv[2])
    elif len(argv) >= 5 and argv[0] == "inserted":
        inserted(argv[1], argv[2], int(argv[3]), argv[4], float(argv[5]) if len(argv) > 5 else 0)
    elif len(argv) >= 5 and argv[0] == "slots":
        slots(argv[1], argv[2], argv[3], [int(s) for s in argv[4:]])
    elif len(argv) >= 3 and argv[0] == "journal-size":
        journal_size(argv[1], int(argv[2]))
    elif len(argv) >= 3 and argv[0] == "same":
        same(argv[1], argv[2])
    elif len(argv) >= 3 and argv[0] == "untouched":
        untouched(argv[1], argv[2])
    elif len(argv) >= 4 and argv[0] in ("either", "each"):
        (either if argv[0] == "either" else each)(argv[1], argv[2], argv[3])
    elif len(argv) >= 3 and argv[0] == "backups":
        backups(argv[1], argv[2])
    elif len(argv) >= 3 and argv[0] == "damage":
        damage(argv[1], argv[2], argv[3] if len(argv) > 3 else None)
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
