# The host's view of the headers, <durmel/...>. Installed, include/durmel
# holds the framework's and the input models' directories (platform/
# flattened), the library's own, the umbrella headers of include/durmel and
# the generated Version.h. In the build tree, <build>/include/durmel links to
# the same source directories (an edit shows at once) and holds Version.h.
set(DURMEL_PLATFORM_HEADER_DIRS mox kavro bridging interface)
set(DURMEL_LIBRARY_HEADER_DIRS model derivation codef replication introspection)
set(DURMEL_BUILD_INCLUDEDIR ${PROJECT_BINARY_DIR}/include)

file(MAKE_DIRECTORY ${DURMEL_BUILD_INCLUDEDIR}/durmel)
foreach(dir ${DURMEL_PLATFORM_HEADER_DIRS})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/platform/${dir} ${DURMEL_BUILD_INCLUDEDIR}/durmel/${dir} SYMBOLIC)
endforeach()
foreach(dir ${DURMEL_LIBRARY_HEADER_DIRS})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${DURMEL_BUILD_INCLUDEDIR}/durmel/${dir} SYMBOLIC)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in ${DURMEL_BUILD_INCLUDEDIR}/durmel/Version.h @ONLY)

# For a target whose consumers include <durmel/...>. The library's headers
# include each other as "model/...", "mox/...": installed, include/durmel
# resolves those; in the build tree the source directories do.
function(durmel_host_include_directories target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${DURMEL_BUILD_INCLUDEDIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    $<INSTALL_INTERFACE:${DURMEL_INSTALL_INCLUDEDIR}>)
endfunction()

function(durmel_install_headers component)
  foreach(dir ${DURMEL_PLATFORM_HEADER_DIRS})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/${dir} DESTINATION ${DURMEL_INSTALL_INCLUDEDIR}
            COMPONENT ${component} FILES_MATCHING PATTERN "*.h")
  endforeach()
  foreach(dir ${DURMEL_LIBRARY_HEADER_DIRS})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION ${DURMEL_INSTALL_INCLUDEDIR}
            COMPONENT ${component} FILES_MATCHING PATTERN "*.h")
  endforeach()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/durmel/ DESTINATION ${DURMEL_INSTALL_INCLUDEDIR}
          COMPONENT ${component} FILES_MATCHING PATTERN "*.h")
  install(FILES ${DURMEL_BUILD_INCLUDEDIR}/durmel/Version.h DESTINATION ${DURMEL_INSTALL_INCLUDEDIR} COMPONENT ${component})
endfunction()
