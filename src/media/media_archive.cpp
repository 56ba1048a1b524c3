/*
 * Finds the program's "MediaData" resource with the given id and returns its bytes as a
 * MediaArchive record, with the reader offset at 0; any failing step returns the empty record
 * instead.
 */
#include "media/media_archive.h"

MediaArchive loadMediaArchive(int resourceId)
{
    MediaArchive archive = {NULL, 0, 0};
    HMODULE module = GetModuleHandleA(NULL);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(resourceId), "MediaData");
    if (resource == NULL)
        return archive;
    HGLOBAL loaded = LoadResource(module, resource);
    if (loaded == NULL)
        return archive;
    const DWORD size = SizeofResource(module, resource);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    // A resource of zero bytes is treated like a missing one, so callers only ever see data with a
    // nonzero size or null data with size 0.
    if (data == NULL || size == 0)
        return archive;
    archive.data = data;
    archive.size = size;
    return archive;
}
