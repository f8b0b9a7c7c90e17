# Folder libraries: each lists its own sources, so folders can grow independently.
# Sources include each other from the top of the tree ("platform/os/System.h").
#
# For Windows a folder may leave out the units that exist only for Linux and POSIX (NOT_ON_WINDOWS:
# file name patterns) and take in the Windows units of a folder of platform/windows (WINDOWS):
# there a .cpp file replaces the folder's unit of the same name, which keeps its header.
get_filename_component(_tivanel_top ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
function(tivanel_folder_library name)
    cmake_parse_arguments(L "" "WINDOWS" "DEPS;NOT_ON_WINDOWS" ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(WIN32)
        foreach(pattern IN LISTS L_NOT_ON_WINDOWS)
            file(GLOB _out ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
            list(REMOVE_ITEM _src ${_out})
        endforeach()
        if(L_WINDOWS)
            file(GLOB _win CONFIGURE_DEPENDS ${_tivanel_top}/${L_WINDOWS}/*.cpp
                 ${_tivanel_top}/${L_WINDOWS}/*.h)
            foreach(file IN LISTS _win)
                get_filename_component(_name ${file} NAME)
                if(_name MATCHES "\\.cpp$")
                    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_name})
                endif()
            endforeach()
            list(APPEND _src ${_win})
        endif()
    endif()
    if(_src)
        add_library(${name} STATIC ${_src})
        target_include_directories(${name} PUBLIC ${_tivanel_top})
        target_link_libraries(${name} PUBLIC ${L_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${_tivanel_top})
        target_link_libraries(${name} INTERFACE ${L_DEPS})
    endif()
endfunction()
