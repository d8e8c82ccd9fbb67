# Runs a fuzzer for SECONDS with a fixed seed; any crash, leak or sanitizer report
# makes it exit non-zero, which fails the test.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
execute_process(
  COMMAND ${FUZZER} -seed=1 -max_total_time=${SECONDS} -detect_leaks=1
    -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${result}); crash inputs are in ${WORK}/artifacts")
endif()
