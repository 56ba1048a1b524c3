# Installing like a native Linux screensaver: the program where XScreenSaver
# looks for its hacks, the option file for XScreenSaver's settings dialog,
# the entry that MATE and Xfce list, and the man page.
#
#   cmake --install build --prefix /usr      (DESTDIR is honoured)
#
# PREFIX/libexec/xscreensaver/kestrune
# PREFIX/share/xscreensaver/config/kestrune.xml
# PREFIX/share/applications/screensavers/kestrune.desktop
# PREFIX/share/man/man6/kestrune.6
# PREFIX/share/doc/kestrune/README.html  (the page "Visit..." opens)

set(KESTRUNE_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

# The program is installed without its debugging information (three
# quarters of its size); KESTRUNE_INSTALL_STRIPPED=OFF keeps it, for
# packaging tools that split it off themselves.
option(KESTRUNE_INSTALL_STRIPPED "Strip the installed program" ON)
install(TARGETS kestrune RUNTIME DESTINATION libexec/xscreensaver)
if(KESTRUNE_INSTALL_STRIPPED AND CMAKE_STRIP)
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver/kestrune\"
                    RESULT_VARIABLE _kestrune_strip)
    if(NOT _kestrune_strip EQUAL 0)
      message(FATAL_ERROR \"Could not strip the installed program\")
    endif()
  ")
endif()

# The program looks for its page two folders up from itself, in
# share/doc/kestrune (and, in the build tree, beside itself). The page is
# made by tools/docpage.
install(FILES ${KESTRUNE_README_PAGE} DESTINATION share/doc/kestrune)

install(FILES ${KESTRUNE_PACKAGING}/xscreensaver/kestrune.xml DESTINATION share/xscreensaver/config)

# The entry names the program by its full path, which is known only once the
# prefix is (cmake --install --prefix may change it), so it is written then,
# in a folder of its own for each destination, so that installs running side
# by side do not write the same file.
install(CODE "
  set(KESTRUNE_HACK_DIR \"\${CMAKE_INSTALL_PREFIX}/libexec/xscreensaver\")
  string(MD5 _kestrune_key \"\$ENV{DESTDIR}|\${CMAKE_INSTALL_PREFIX}\")
  set(_kestrune_entry \"${PROJECT_BINARY_DIR}/packaging/\${_kestrune_key}/kestrune.desktop\")
  configure_file(\"${KESTRUNE_PACKAGING}/kestrune.desktop.in\" \"\${_kestrune_entry}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications/screensavers\" TYPE FILE
       FILES \"\${_kestrune_entry}\")
")

install(FILES ${KESTRUNE_PACKAGING}/kestrune.6 DESTINATION share/man/man6)
