# Cross-builds wavwrap.exe with mingw-w64 in BUILD and zips it with a README for
# Windows users, the licence and the manual page as text into ZIP: text files
# with CR LF line ends, as Windows editors expect.
# SOURCE is the source tree; GROFF renders the manual page.
# Runs a command, with execute_process's options after it; any failure ends the build.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: failed with ${result}")
  endif()
endfunction()

# Stripped: the debugging sections are most of an unstripped .exe, and no use to its users.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=Release -DWAVWRAP_BUILD_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-s)
run(${CMAKE_COMMAND} --build ${BUILD} --target wavwrap)

set(staging ${BUILD}/zip/wavwrap)
file(REMOVE_RECURSE ${BUILD}/zip)
file(MAKE_DIRECTORY ${staging})
file(COPY ${BUILD}/wavwrap.exe DESTINATION ${staging})
function(write_windows_text name text)
  string(REPLACE "\r" "" text "${text}")  # a checkout made with CR LF already
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${staging}/${name} "${text}")
endfunction()
file(READ ${SOURCE}/doc/README-windows.txt readme)
write_windows_text(README.txt "${readme}")
file(READ ${SOURCE}/LICENSE licence)
write_windows_text(LICENSE.txt "${licence}")
# Plain text, no escapes or overstriking, for any editor, and no word broken
# across lines, which text cannot mend as a terminal's pager does; groff's
# typographic hyphens, minus signs and quotes made ASCII, which every console
# shows. The page is read as UTF-8 (-k), so the Japanese message texts stay
# so, and its tables laid out (-t), as man does.
execute_process(COMMAND ${GROFF} -man -k -t -Tutf8 -rHY=0 -P-cbou ${SOURCE}/doc/wavwrap.1 OUTPUT_VARIABLE page
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GROFF}: failed with ${result}")
endif()
foreach(pair "‐;-" "−;-" "‘;'" "’;'" "“;\"" "”;\"" "—;--" "–;-")
  list(GET pair 0 typographic)
  list(GET pair 1 ascii)
  string(REPLACE "${typographic}" "${ascii}" page "${page}")
endforeach()
write_windows_text(wavwrap.txt "${page}")
file(REMOVE ${ZIP})
run(${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip wavwrap WORKING_DIRECTORY ${BUILD}/zip)
file(SIZE ${ZIP} zip_size)
file(SIZE ${staging}/wavwrap.exe exe_size)
message(STATUS "${ZIP}: ${zip_size} bytes (wavwrap.exe ${exe_size} bytes)")
