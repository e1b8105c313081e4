# Run by CTest with cmake -P; the variables come from tests/install/CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)

set(prefix ${WORK_DIR}/prefix)
set(host_build ${WORK_DIR}/host-build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Needs the libraries built: run it after a full build of the project.
run("Installing the build into ${prefix}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f lib/cmake/zansvm/zansvmConfig.cmake include/zansvm/interface/SVMSettings.h
          include/zansvm/driver/SVMFactory.h include/zansvm/interface/SVMFactory.h
          include/zansvm/zancommonr/ZanVarList.h include/zansvm/evaluator/SVMDocumentReader.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "The install lacks ${f}")
  endif()
endforeach()

# Run paths relative to the binary alone, installed and in the build tree: ld.so
# searches an empty or a relative entry from the current directory.
file(GLOB binaries ${prefix}/bin/* ${prefix}/lib/*.so* ${BUILD_DIR}/*.so* ${BUILD_DIR}/tools/zansvm)
foreach(binary ${binaries})
  if(IS_SYMLINK ${binary} OR IS_DIRECTORY ${binary})
    continue()
  endif()
  # Each a list: the entries between the colons.
  file(READ_ELF ${binary} RUNPATH runpath RPATH rpath)
  foreach(path "${runpath}" "${rpath}")
    if(path MATCHES "^;|;;|;$")
      message(FATAL_ERROR "${binary} has an empty run path entry: ${path}")
    endif()
    foreach(entry IN LISTS path)
      if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
        message(FATAL_ERROR "${binary} has a run path entry not relative to itself: ${entry}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Exactly the listed headers are installed (and the entry headers' old place).
file(STRINGS ${SOURCE_DIR}/cmake/public-headers.txt expected REGEX "^[A-Za-z]")
file(GLOB compat RELATIVE ${SOURCE_DIR}/cmake/compat ${SOURCE_DIR}/cmake/compat/*/*.h)
list(APPEND expected ${compat})
list(SORT expected)
file(GLOB_RECURSE installed RELATIVE ${prefix}/include/zansvm ${prefix}/include/zansvm/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  message(FATAL_ERROR "The installed headers differ from cmake/public-headers.txt: not listed: ${extra}; missing: ${missing}")
endif()

# Each installed header compiles on its own.
run("Compiling each installed header alone" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/headers
  -B ${WORK_DIR}/headers-build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DZANSVM_PREFIX=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run("Building the header check" ${CMAKE_COMMAND} --build ${WORK_DIR}/headers-build)

# Only the fresh prefix may provide the package.
run("Configuring the host project" ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${host_build} -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DSNIPPET_DIR=${SOURCE_DIR}/examples/snippets
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
  -DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
file(STRINGS ${host_build}/CMakeCache.txt found_dir REGEX "^zansvm_DIR:")
string(FIND "${found_dir}" "${prefix}/" at)
if(NOT at GREATER -1)
  message(FATAL_ERROR "The host found the package outside the install prefix: ${found_dir}")
endif()

run("Building the host project" ${CMAKE_COMMAND} --build ${host_build})

# The installed libraries need not be on the system's search path.
run("Running the host program" ${CMAKE_COMMAND} -E env
  "LD_LIBRARY_PATH=${prefix}/lib:${prefix}/lib64:$ENV{LD_LIBRARY_PATH}"
  ${host_build}/zansvm_host)
message(STATUS "${last_output}")

# The README's host snippet builds a model and writes it; its evaluator
# snippet scores with the file.
run("Running the README's host snippet" ${CMAKE_COMMAND} -E env
  "LD_LIBRARY_PATH=${prefix}/lib:${prefix}/lib64:$ENV{LD_LIBRARY_PATH}"
  ${host_build}/snippet_host ${WORK_DIR}/snippet.pmml)
message(STATUS "${last_output}")
run("Running the README's evaluator snippet" ${CMAKE_COMMAND} -E env
  "LD_LIBRARY_PATH=${prefix}/lib:${prefix}/lib64:$ENV{LD_LIBRARY_PATH}"
  ${host_build}/snippet_evaluator ${WORK_DIR}/snippet.pmml)
message(STATUS "${last_output}")
if(NOT last_output MATCHES "winner: yes")
  message(FATAL_ERROR "The evaluator snippet did not score x = 7.5 as yes:\n${last_output}")
endif()
