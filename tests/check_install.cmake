# Installs into a scratch prefix and checks that what a user needs landed.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with ${result}")
endif()
foreach(path ${BINDIR}/wavwrap ${MANDIR}/man1/wavwrap.1.gz ${DOCDIR}/copyright ${DOCDIR}/changelog.gz)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/${BINDIR}/wavwrap RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 255)
  message(FATAL_ERROR "installed wavwrap without arguments ended with ${status}, not 255")
endif()
# The README's uninstall line leaves no file behind.
execute_process(COMMAND sh -c "xargs rm -f -- <install_manifest.txt" WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE result)
file(GLOB_RECURSE left ${PREFIX}/*)
if(NOT result EQUAL 0 OR left)
  message(FATAL_ERROR "uninstalling by the manifest failed with ${result}, leaving: ${left}")
endif()
file(REMOVE_RECURSE ${PREFIX})
