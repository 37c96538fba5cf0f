# The demo: the bundled sample archive copied into a scratch folder, the three
# programs run there in their order, and the results shown.
#
#   cmake -DSOURCE_DIR=... -DDEMO_DIR=... -DPERYEARDIM=... -DDIMSUMMARY=...
#         -DYEARAVGDIM=... -DHIGUCHI=... [-DGNUPLOT=...] [-DIMAGES=folder]
#         [-DPYTHON_SETTINGS=file] -P demo.cmake
#
# With IMAGES, the plots are copied there too (the README's pictures). With
# PYTHON_SETTINGS, a file that names the interpreter and the built package
# (PYTHON, PYTHON_PACKAGE), the README's Python example runs too.
message("The sample archive lists five stations; station 7005 has no record file, as")
message("happens in real archives, so peryeardim reports it and ends with status 1.\n")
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

# dimsummary again, for its table with each station's trend: the file the
# trend map is drawn from.
execute_process(COMMAND "${DIMSUMMARY}" --table=summary.csv --trend WORKING_DIRECTORY "${DEMO_DIR}"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
if(NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "dimsummary --table --trend failed")
endif()
message("  summary.csv: each station's row, its id, name and trend (dimsummary --table --trend)")

# dimplot's plots, what they are drawn from and what they show, "|" apart.
set(plots "curve|curve|the Higuchi curve of the last series estimated (yearavgdim's station 7004)"
          "per_year|year 7004|station 7004, year by year"
          "stations|stations|every station: mean, smallest and largest yearly dimension"
          "map|map|the stations by latitude and longitude, coloured by dimension"
          "trend|trend summary.csv|each station's trend of its yearly dimension, on the map"
          "scan|scan F7003v4.m02 --kmax=60 --field=8|station 7003: the dimension for every kmax")
get_filename_component(program_folder "${HIGUCHI}" DIRECTORY)
if(GNUPLOT)
  message("\nPlots (plots/dimplot):")
  foreach(plot IN LISTS plots)
    string(REPLACE "|" ";" fields "${plot}")
    list(GET fields 0 picture)
    list(GET fields 1 command)
    list(GET fields 2 what)
    separate_arguments(command UNIX_COMMAND "${command}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${program_folder}:$ENV{PATH}"
                            sh "${SOURCE_DIR}/plots/dimplot" ${command}
                    WORKING_DIRECTORY "${DEMO_DIR}" RESULT_VARIABLE status OUTPUT_QUIET
                    ERROR_VARIABLE said)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dimplot ${command} failed: ${said}")
    endif()
    if(picture STREQUAL "per_year")
      file(RENAME "${DEMO_DIR}/year-7004.png" "${DEMO_DIR}/per_year.png")
    endif()
    message("  ${DEMO_DIR}/${picture}.png: ${what}")
    if(IMAGES)
      file(COPY "${DEMO_DIR}/${picture}.png" DESTINATION "${IMAGES}")
    endif()
  endforeach()
else()
  message("\nNo plots: gnuplot is not on PATH. Install it (Debian: apt-get install gnuplot-nox,")
  message("or tools/install-packages demo) and run the demo again.")
endif()
# The README's Python example: a station from CSV and a gridded field on a
# Dask cluster, drawn as a map.
set(python_modules numpy pandas xarray dask distributed netCDF4 matplotlib)
if(PYTHON_SETTINGS AND EXISTS "${PYTHON_SETTINGS}" AND NOT IMAGES)
  include("${PYTHON_SETTINGS}")
  list(JOIN python_modules ", " imports)
  execute_process(COMMAND "${PYTHON}" -c "import ${imports}" RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message("\nThe Python example (examples/python/notebook.py):")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${PYTHON_PACKAGE}"
                            "${PYTHON}" "${SOURCE_DIR}/examples/python/notebook.py"
                            "${DEMO_DIR}/field_map.png"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the Python example failed")
    endif()
    message("  ${DEMO_DIR}/field_map.png: a gridded field's dimension, as a map")
  else()
    message("\nNo Python example: ${PYTHON} lacks one of ${imports}. Install them")
    message("(tools/install-packages demo) and run the demo again.")
  endif()
elseif(NOT IMAGES)
  message("\nNo Python example: the package is not built (Debian: python3-dev pybind11-dev).")
endif()
message("\nOpen first: ${DEMO_DIR}/inf_fr_m.dat (one line per station), then stations.png.")
