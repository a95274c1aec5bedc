# The Dask run's test: python/tests/test_dask.py under pytest, on a local cluster of two worker
# processes, its pages held to the pages of this build's program. It needs a Python with Dask's
# distributed and pytest (Debian's python3-distributed and python3-pytest) and the build's
# lumivert module, found in LUMIVERT_PYTHONPATH.
set(LUMIVERT_DASK_PYTHON /usr/bin/python3 CACHE FILEPATH "Python that runs the Dask run's test")
set(LUMIVERT_PYTHONPATH ${CMAKE_BINARY_DIR}/python CACHE PATH "Where the lumivert module is built")
if(EXISTS ${LUMIVERT_DASK_PYTHON})
  execute_process(COMMAND ${LUMIVERT_DASK_PYTHON} -c "import distributed, pytest"
                  RESULT_VARIABLE LUMIVERT_DASK_MISSING OUTPUT_QUIET ERROR_QUIET)
else()
  set(LUMIVERT_DASK_MISSING ON)
endif()
if(LUMIVERT_DASK_MISSING)
  message(STATUS "Dask's distributed or pytest not found: the Dask run's test is left out "
                 "(tools/setup.sh test installs them)")
  return()
endif()
add_test(NAME DaskRun
         COMMAND ${LUMIVERT_DASK_PYTHON} -m pytest -q -p no:cacheprovider
                 ${CMAKE_CURRENT_SOURCE_DIR}/python/tests/test_dask.py)
set_tests_properties(DaskRun PROPERTIES
    TIMEOUT 600 LABELS dask
    ENVIRONMENT "PYTHONPATH=${LUMIVERT_PYTHONPATH};LUMIVERT_PROGRAM=$<TARGET_FILE:lumivert>")
