# The demo: the bundled sample archive copied into a scratch folder, the three
# programs run there in their order, and the results shown.
#
#   cmake -DSOURCE_DIR=... -DDEMO_DIR=... -DPERYEARDIM=... -DDIMSUMMARY=...
#         -DYEARAVGDIM=... [-DGNUPLOT=...] -P demo.cmake
file(REMOVE_RECURSE "${DEMO_DIR}")
file(MAKE_DIRECTORY "${DEMO_DIR}/console")
file(GLOB archive "${SOURCE_DIR}/examples/archive/*")
file(COPY ${archive} DESTINATION "${DEMO_DIR}")

foreach(program IN ITEMS PERYEARDIM DIMSUMMARY YEARAVGDIM)
  get_filename_component(name "${${program}}" NAME)
  execute_process(COMMAND "${${program}}" WORKING_DIRECTORY "${DEMO_DIR}"
                  OUTPUT_FILE "${DEMO_DIR}/console/${name}.txt"
                  ERROR_VARIABLE diagnostics RESULT_VARIABLE status)
  message("${name}: exit status ${status}")
  if(diagnostics)
    message("${diagnostics}")
  endif()
  if(NOT status MATCHES "^[01]$")
    message(FATAL_ERROR "${name} failed")
  endif()
endforeach()

function(show file lines)
  file(STRINGS "${DEMO_DIR}/${file}" content LIMIT_COUNT ${lines})
  list(JOIN content "\n    " text)
  message("  ${file}:\n    ${text}")
endfunction()

message("\nResults in ${DEMO_DIR}:")
show(inf_fr_m.dat 5)
show(inf_fr_ye.dat 5)
show(F7001v4.dat 3)
message("  console output of each program in ${DEMO_DIR}/console/")
message("(station 7005 is listed without a file, as in real archives: peryeardim reports it.)")

if(GNUPLOT)
  foreach(plot IN ITEMS "curve;higuchi.dat" "per_year;F7004v4.dat")
    list(GET plot 0 script)
    list(GET plot 1 input)
    execute_process(COMMAND "${GNUPLOT}" -e "input='${input}'; output='${script}.png'"
                            "${SOURCE_DIR}/plots/${script}.gp"
                    WORKING_DIRECTORY "${DEMO_DIR}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gnuplot could not render plots/${script}.gp")
    endif()
  endforeach()
  message("\nPlots: ${DEMO_DIR}/curve.png (the curve of the last station of yearavgdim)")
  message("       ${DEMO_DIR}/per_year.png (station 7004, year by year)")
else()
  message("\nNo plots: gnuplot is not on PATH. Install it (Debian: apt-get install gnuplot-nox)")
  message("and run cmake --workflow --preset demo again.")
endif()
