# Installs the build into a fresh prefix, as a packager or `sudo cmake --install` would, and checks
# that desktops, `man` and a shell find what they look for; then, when the tools are there, makes
# the .deb and checks what apt will read from it.
# -DBUILD=dir -DWORK=dir -DMAN_PAGE=ON|OFF -DDEB=ON|OFF
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("cmake --install failed: ${err}")
endif()

set(expected bin/stravenor share/applications/stravenor.desktop
  share/icons/hicolor/32x32/apps/stravenor.png)
if(MAN_PAGE)
  list(APPEND expected share/man/man1/stravenor.1)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    fail("not installed: ${file}")
  endif()
endforeach()

# The desktop entry names the program and the icon by the names they are installed under.
file(READ ${prefix}/share/applications/stravenor.desktop desktop)
if(NOT desktop MATCHES "\nExec=stravenor[ \n]" OR NOT desktop MATCHES "\nIcon=stravenor\n")
  fail("the desktop entry does not name the installed program and icon:\n${desktop}")
endif()

execute_process(COMMAND ${prefix}/bin/stravenor -version RESULT_VARIABLE status
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Stravenor [0-9.]+\nQt WebEngine [0-9.]+, Chromium [0-9]"
   OR NOT err STREQUAL "")
  fail("the installed program's -version gave ${status}:\n${out}\n${err}")
endif()

if(MAN_PAGE)
  # Made from -help: the options are in it, the one-line description names the program.
  file(READ ${prefix}/share/man/man1/stravenor.1 man)
  foreach(part "\n.TH STRAVENOR \"1\"" "stravenor \\- drive a web page" "\\-headless" "\\-profile"
      "Exit status")
    string(FIND "${man}" "${part}" at)
    if(at LESS 0)
      fail("the manual page lacks \"${part}\"")
    endif()
  endforeach()
endif()

if(DEB)
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD}/CPackConfig.cmake
      -B ${WORK}/deb
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(GLOB debs ${WORK}/deb/stravenor_*.deb)
  if(NOT status EQUAL 0 OR NOT debs)
    fail("cpack -G DEB failed: ${out}\n${err}")
  endif()
  execute_process(COMMAND dpkg-deb -f ${debs} Package Version Depends OUTPUT_VARIABLE fields)
  # The libraries found by dpkg-shlibdeps, with the engine's page process that they bring.
  foreach(part "Package: stravenor\n" "Version: 1.0" "libqt6webenginecore6 (" "libqt6widgets6"
      "libqt6webenginecore6-bin")
    string(FIND "${fields}" "${part}" at)
    if(at LESS 0)
      fail("the package's fields lack \"${part}\":\n${fields}")
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE contents)
  foreach(file IN LISTS expected)
    string(FIND "${contents}" "./usr/${file}\n" at)
    if(at LESS 0)
      fail("the package lacks /usr/${file}:\n${contents}")
    endif()
  endforeach()
endif()
