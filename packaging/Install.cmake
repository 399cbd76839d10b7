# What `make install` (and the Debian package, debian/) puts where: the commands in the binaries
# folder, the shipped files of the program folder in <datadir>/quorvel, which each user's own
# program folder is made from at the first start, the machine's settings in <sysconfdir>/quorvel.
# The program's command is lower case like every other; the build tree keeps its name.
install(PROGRAMS $<TARGET_FILE:Quorvel> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quorvel)
install(TARGETS quorvel-upgrade quorvel-topg quorvel-mkdemo quorvel-cipher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/programdir/ DESTINATION ${QUORVEL_SHIPPED_DIR})
# The demo maker's data: the inventory system's demo tables and the declared demo units.
install(FILES ${CMAKE_SOURCE_DIR}/tests/fixtures/framework_tables.sql ${CMAKE_SOURCE_DIR}/tests/fixtures/inventory_demo.sql
  ${CMAKE_SOURCE_DIR}/tests/fixtures/demo_declared_units.sql DESTINATION ${QUORVEL_SHIPPED_DIR}/demo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/machine-main.ini DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/quorvel RENAME main.ini)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/packaging/quorvel.metainfo.xml.in ${CMAKE_BINARY_DIR}/org.lumbrix.quorvel.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/org.lumbrix.quorvel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quorvel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The sizes of the menus and launchers, drawn from the scalable icon.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/quorvel.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/packaging/quorvel.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/quorvel.svg)
    list(APPEND QUORVEL_ICONS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${QUORVEL_ICONS})
endif()

foreach(page quorvel quorvel-upgrade quorvel-topg quorvel-mkdemo quorvel-cipher)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
