# The Windows build: src/ over the system's own Win32 and Direct3D 8 (the
# headers and libraries of mingw-w64), with our D3DX 8 stand-in and our audio
# library as a DLL, into kestrune.scr. Configured with the toolchain file
# cmake/mingw-w64.cmake (`make windows`). The host tools and the media they
# make come from the native Linux build in KESTRUNE_HOST_BUILD, built first.
set(KESTRUNE_HOST_BUILD "${PROJECT_SOURCE_DIR}/build" CACHE PATH
  "the native Linux build whose media the Windows program carries")
if(NOT EXISTS "${KESTRUNE_HOST_BUILD}/media/archives/MediaData_452.rar")
  message(FATAL_ERROR "no media in ${KESTRUNE_HOST_BUILD}: build the Linux program there first (make build)")
endif()

# One file to copy: the C and C++ runtimes and the thread library go into the
# program.
add_link_options(-static -static-libgcc -static-libstdc++)

# Direct3D 8: mingw-w64 has its headers but no import library, so one is made
# from a list of the one function the program imports. 32-bit Windows
# decorates the stdcall name (Direct3DCreate8@4) and -k drops the decoration
# from the imported name; the 64-bit name has none.
set(_d3d8_import ${CMAKE_CURRENT_BINARY_DIR}/libkestrune_d3d8.a)
set(_d3d8_def ${CMAKE_CURRENT_BINARY_DIR}/d3d8.def)
if(KESTRUNE_WINDOWS_ARCH STREQUAL "i686")
  set(_dlltool_flags -m i386 -k)
  file(WRITE ${_d3d8_def} "LIBRARY d3d8.dll\nEXPORTS\nDirect3DCreate8@4\n")
else()
  set(_dlltool_flags -m i386:x86-64)
  file(WRITE ${_d3d8_def} "LIBRARY d3d8.dll\nEXPORTS\nDirect3DCreate8\n")
endif()
add_custom_command(OUTPUT ${_d3d8_import}
  COMMAND ${CMAKE_DLLTOOL} ${_dlltool_flags} -d ${_d3d8_def} -l ${_d3d8_import}
  DEPENDS ${_d3d8_def}
  COMMENT "Making the import library of d3d8.dll"
  VERBATIM)
add_custom_target(kestrune_d3d8_import DEPENDS ${_d3d8_import})

# The system libraries the program links: the ones the program's Windows
# calls live in.
add_library(kestrune_windows_libraries INTERFACE)
add_dependencies(kestrune_windows_libraries kestrune_d3d8_import)
target_link_libraries(kestrune_windows_libraries INTERFACE
  ${_d3d8_import} user32 gdi32 advapi32 shell32 comctl32 winmm)

add_subdirectory(platform/d3dx8)

# The audio library as a DLL (platform/audio builds kaudio.dll for Windows),
# carried in the resources as on Linux.
add_subdirectory(platform/audio)
set(_audio_dir $<TARGET_FILE_DIR:kaudio>)
set(_audio_target kaudio)

# The resources: the same script as on Linux, compiled by mingw's windres.
# Files named in it are found beside it, then in the native build's resources
# folder (from which the media paths are written), then beside the audio DLL.
set(_rc ${PROJECT_SOURCE_DIR}/resources/kestrune.rc)
set(_rc_obj ${CMAKE_CURRENT_BINARY_DIR}/kestrune_rc.o)
file(GLOB _media_files CONFIGURE_DEPENDS
  ${KESTRUNE_HOST_BUILD}/media/archives/*.rar ${KESTRUNE_HOST_BUILD}/media/sounds/*.ogg
  ${KESTRUNE_HOST_BUILD}/media/pictures/Resources/*)
add_custom_command(OUTPUT ${_rc_obj}
  COMMAND ${CMAKE_RC_COMPILER} -O coff
    -I ${PROJECT_SOURCE_DIR}/resources -I ${KESTRUNE_HOST_BUILD}/resources -I ${_audio_dir}
    -i ${_rc} -o ${_rc_obj}
  DEPENDS ${_rc} ${PROJECT_SOURCE_DIR}/resources/dialogs.rc ${_media_files} ${_audio_target}
  COMMENT "Compiling resource script kestrune.rc"
  VERBATIM)
add_custom_target(kestrune_rc DEPENDS ${_rc_obj})
add_library(kestrune_resources INTERFACE)
add_dependencies(kestrune_resources kestrune_rc)
target_link_libraries(kestrune_resources INTERFACE ${_rc_obj})

add_subdirectory(src)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
  # The audio DLL under Wine, played with the show's own sounds.
  set(KAUDIO_TEST_SOUNDS "${KESTRUNE_HOST_BUILD}/media/sounds" CACHE PATH "Folder of the show's .ogg files for the Wine tests")
  add_subdirectory(tests/audio/windows)
endif()
