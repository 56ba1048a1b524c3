// Reading one named file out of a RAR archive held in memory.
//
// Archives of format 1.5 to 2.0 are understood: stored entries are copied,
// RAR 2.0 compressed entries go through the unpacker (rar_decompressor.h),
// RAR 2.0 encrypted entries are decrypted with the caller's password, and the
// result must match the entry's CRC-32. The reader keeps its working state in
// module-wide storage: one request at a time.
#pragma once

#include "media/media_archive.h"

// Finds `name` in `archive` and unpacks it.
//
// `name` is a zero-terminated name of at most 259 characters; `/` and `\` are
// the same separator and ASCII letters match in either case. `password` may be
// null; it is used only for encrypted entries.
//
// On success `*buffer` is a malloc block holding exactly the entry's bytes,
// `*size` their count, and the caller frees the block (a zero-length entry
// still gives a non-null block). On failure `*buffer` is null, `*size` is 0 and
// nothing stays allocated. The archive's `offset` is reset by every request.
bool extractEntry(BYTE** buffer, DWORD* size, const char* name, MediaArchive* archive, const char* password);

// The name comparison extractEntry uses: both names with every `\` and `/`
// turned into `_` and a-z upper-cased must be equal.
bool namesMatch(const char* requested, const char* stored);
