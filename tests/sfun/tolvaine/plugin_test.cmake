# What the Tolvaine and Quessark plug-in tests share: the fixture (model_host.*), which runs a
# built plug-in under the S-function host, and hp_add_plugin_test().
include_guard(GLOBAL)

set(HP_VARIANT_FIXTURE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(sfun_variant_host_fixture STATIC ${HP_VARIANT_FIXTURE_DIR}/model_host.cpp)
target_include_directories(sfun_variant_host_fixture PUBLIC ${HP_VARIANT_FIXTURE_DIR})
target_link_libraries(sfun_variant_host_fixture PUBLIC simhost blocks_host_math GTest::gtest)
target_compile_definitions(sfun_variant_host_fixture PRIVATE
  HP_PLUGIN_DIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}" HP_MODELS_DIR="${PROJECT_SOURCE_DIR}/models")

# A plug-in test: the fixture, the models' tables (headers only) and the plug-ins it loads.
function(hp_add_plugin_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PLUGINS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE sfun_variant_host_fixture sf_runtime_headers GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/sfun ${PROJECT_SOURCE_DIR}/sfun/glue/include
                                               ${PROJECT_SOURCE_DIR}/sfun/tolvaine ${PROJECT_SOURCE_DIR}/sfun/quessark)
  add_dependencies(${target} ${ARG_PLUGINS} model_descriptions)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  gtest_discover_tests(${target} TEST_PREFIX "sfun." DISCOVERY_MODE PRE_TEST)
endfunction()
