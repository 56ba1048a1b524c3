// The resource compiler's parser: LANGUAGE, the resource statements DIALOG
// and DIALOGEX (STYLE, EXSTYLE, CAPTION, FONT, CLASS, MENU and the usual
// control statements), BITMAP, ICON, RCDATA and custom types, each from a
// file or, for RCDATA and custom types, from a BEGIN ... END block of numbers
// and strings; numeric expressions with | & + - ~ ( ) and NOT.
//
// Dialogs come out in the binary DLGTEMPLATE / DLGTEMPLATEEX layout, bitmaps
// as the .bmp file without its 14-byte file header, icons as one RT_ICON
// resource per image plus the RT_GROUP_ICON directory.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "resource.h"
#include "token.h"

namespace rescomp {

struct Parsed {
    std::vector<Resource> resources;
    std::set<std::string> dataFiles;  // files the resources come from
};

// Files are looked up beside the script (scriptDir), then in searchDirs.
Parsed Parse(std::vector<Token> tokens, std::filesystem::path scriptDir, std::vector<std::string> searchDirs);

}  // namespace rescomp
