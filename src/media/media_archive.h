// Media archives: the two RAR archives carried as "MediaData" resources.
//
// A loader makes a MediaArchive from a resource id, asks extractEntry
// (rar_reader.h) for a file by name and receives a malloc block holding the
// whole unpacked file. Nothing is ever written to disk.
#pragma once

#include <windows.h>

// The glyphs of the clock and frame counter and the loading-screen picture,
// stored uncompressed.
const int kSmallArchiveId = 452;
// Meshes, clips, textures, shader texts and data files, RAR 2.0 compressed.
const int kMainArchiveId = 453;

// One opened archive. `data` points into the loaded module and is never freed;
// `offset` is the reader's position and every request starts it again from 0.
struct MediaArchive {
    const BYTE* data;
    DWORD size;
    DWORD offset;
};

// Makes the record for the "MediaData" resource `resourceId` of the program.
// A missing resource gives a record with null data and size 0, on which every
// request fails; nothing is reported.
MediaArchive loadMediaArchive(int resourceId);
