# Included last by the top-level CMakeLists.txt in an AddressSanitizer build: every program
# starts with the runtime options of SanitizerDefaults.cpp, and a test shows the leak check at
# exit survives threads that hold dynamic thread-local blocks.

function(qv_add_sanitizer_defaults directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:qv_sanitizer_defaults>)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    qv_add_sanitizer_defaults(${subdirectory})
  endforeach()
endfunction()

# Compiled once, linked into every program.
add_library(qv_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
qv_target_warnings(qv_sanitizer_defaults)

find_package(Threads REQUIRED)
add_library(qv_dynamic_tls_module MODULE ${PROJECT_SOURCE_DIR}/cmake/sanitizer-exit/DynamicTLSModule.cpp)
qv_target_warnings(qv_dynamic_tls_module)
add_executable(exit_with_dynamic_tls ${PROJECT_SOURCE_DIR}/cmake/sanitizer-exit/ExitWithDynamicTLS.cpp)
target_link_libraries(exit_with_dynamic_tls PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
qv_target_warnings(exit_with_dynamic_tls)

qv_add_sanitizer_defaults(${PROJECT_SOURCE_DIR})

if(QV_BUILD_TESTS)
  # Without the defaults this program's leak check crashes at every exit.
  add_test(NAME SanitizerDefaults.leakCheckWithDynamicThreadLocals
    COMMAND exit_with_dynamic_tls $<TARGET_FILE:qv_dynamic_tls_module>)
  set_property(TEST SanitizerDefaults.leakCheckWithDynamicThreadLocals
    PROPERTY FAIL_REGULAR_EXPRESSION "LeakSanitizer|Tracer caught")
endif()
