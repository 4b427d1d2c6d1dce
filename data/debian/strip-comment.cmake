# Run by CPack on the files it is about to package: the compiler's version notes (.comment) are of no use
# in an installed binary, and CPack's own strip keeps them.
file(GLOB_RECURSE binaries LIST_DIRECTORIES false
    ${CPACK_TEMPORARY_DIRECTORY}/usr/bin/* ${CPACK_TEMPORARY_DIRECTORY}/usr/libexec/*
    ${CPACK_TEMPORARY_DIRECTORY}/usr/lib/*.so)
foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${CPACK_ALARM_STRIP} --remove-section=.comment ${binary} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot remove the .comment section of ${binary}")
    endif()
endforeach()
