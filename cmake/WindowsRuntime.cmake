# The DLLs that the Windows programs load: Qt's libraries, the plugins the program uses (the
# windows platform, its widget style, TLS through schannel, .ico pictures) and the compiler's
# runtime. They are copied stripped into bin/, where the programs and the tests run, and
# installed beside Tivanel.exe. Stripped: Debian's libstdc++-6.dll is 23.7 MB with its
# debugging information and 2 MB without; Qt's libraries lose half.
set(_runtime_copies)
function(_tivanel_runtime_file source destination)
    set(_copy ${CMAKE_BINARY_DIR}/bin/${destination})
    get_filename_component(_folder ${destination} DIRECTORY)
    add_custom_command(OUTPUT ${_copy}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/${_folder}
        COMMAND ${CMAKE_STRIP} -o ${_copy} ${source}
        DEPENDS ${source} VERBATIM)
    install(FILES ${_copy} DESTINATION ./${_folder})
    set(_runtime_copies ${_runtime_copies} ${_copy} PARENT_SCOPE)
endfunction()

foreach(module Core Gui Widgets Network)
    get_target_property(_dll Qt6::${module} IMPORTED_LOCATION_RELEASE)
    _tivanel_runtime_file(${_dll} Qt6${module}.dll)
endforeach()
foreach(plugin platforms/QWindowsIntegration styles/QWindowsVistaStyle tls/QSchannelBackend
        imageformats/QICO)
    get_filename_component(_kind ${plugin} DIRECTORY)
    get_filename_component(_name ${plugin} NAME)
    get_target_property(_dll Qt6::${_name}Plugin IMPORTED_LOCATION_RELEASE)
    get_filename_component(_file ${_dll} NAME)
    _tivanel_runtime_file(${_dll} ${_kind}/${_file})
endforeach()
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
        OUTPUT_VARIABLE _dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_dll}")
        message(FATAL_ERROR "the compiler does not know where ${name} is")
    endif()
    get_filename_component(_dll ${_dll} REALPATH)
    _tivanel_runtime_file(${_dll} ${name})
endforeach()
add_custom_target(tivanel_windows_runtime ALL DEPENDS ${_runtime_copies})
