# Makes the Windows bundle of one bitness: a folder with the driver DLLs,
# instrument-host.exe, the public header, the illuminant/observer table, the
# host vendors' README and SHA256SUMS, zipped as <NAME>.zip.
#   cmake -DNAME= -DSTAGE= -DZIP= -DFILES="a|b|..." [-DSTRIP=strip] -P MakeBundle.cmake
string(REPLACE "|" ";" FILES "${FILES}")
file(REMOVE_RECURSE ${STAGE}/${NAME})
file(MAKE_DIRECTORY ${STAGE}/${NAME})
set(names "")
foreach(f IN LISTS FILES)
  file(COPY ${f} DESTINATION ${STAGE}/${NAME})
  get_filename_component(n ${f} NAME)
  list(APPEND names ${n})
endforeach()
list(SORT names)
# Debug information stays with the build; the bundle is what a host loads.
if(STRIP)
  foreach(n IN LISTS names)
    if(n MATCHES "\\.(dll|exe)$")
      execute_process(COMMAND ${STRIP} --strip-debug ${STAGE}/${NAME}/${n} RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "could not strip ${n}")
      endif()
    endif()
  endforeach()
endif()
# The format sha256sum -c reads: hash, two blanks, name.
set(sums "")
foreach(n IN LISTS names)
  file(SHA256 ${STAGE}/${NAME}/${n} hash)
  string(APPEND sums "${hash}  ${n}\n")
endforeach()
file(WRITE ${STAGE}/${NAME}/SHA256SUMS "${sums}")
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${NAME}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not make ${ZIP}")
endif()
