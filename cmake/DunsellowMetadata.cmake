# What a desktop and a distribution read about the suite besides the
# programs: the manual pages of the three commands and the AppStream
# metainfo (software centres list the suite, and find it for the camera
# through the USB ids of its udev rule).

set(DUNSELLOW_HOMEPAGE "https://dunsellow.example.org" CACHE STRING "The suite's home page")
# The screenshots the metainfo names are published from the build's own
# screenshot folder (build/screenshots, written by the tests) under this address.
set(DUNSELLOW_SCREENSHOT_URL "${DUNSELLOW_HOMEPAGE}/screenshots" CACHE STRING "Where the screenshots are published")
set(DUNSELLOW_CAMERA_RULES ${CMAKE_SOURCE_DIR}/buttonmonitor/70-dunsellow-camera.rules)

# The cameras' USB ids in the udev rule, as "vvvv:pppp" (lower case).
function(dunsellow_camera_usb_ids out)
  file(STRINGS ${DUNSELLOW_CAMERA_RULES} lines REGEX "idVendor")
  set(ids "")
  foreach(line IN LISTS lines)
    if(line MATCHES "ATTR\\{idVendor\\}==\"([0-9a-fA-F]+)\".*ATTR\\{idProduct\\}==\"([0-9a-fA-F]+)\"")
      string(TOLOWER "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}" id)
      list(APPEND ids ${id})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DUNSELLOW_CAMERA_RULES})
  set(${out} ${ids} PARENT_SCOPE)
endfunction()

function(dunsellow_install_metadata)
  # Manual pages, compressed as Debian keeps them.
  foreach(page dunsellow dunsellow-viewer dunsellow-player)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/man/${page}.1
                    OUTPUT_FILE ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION share/man/man1)
  endforeach()

  dunsellow_camera_usb_ids(ids)
  set(DUNSELLOW_METAINFO_MODALIASES "")
  foreach(id IN LISTS ids)
    string(REPLACE ":" ";" parts ${id})
    list(GET parts 0 vendor)
    list(GET parts 1 product)
    string(TOUPPER "${vendor}" vendor)
    string(TOUPPER "${product}" product)
    string(APPEND DUNSELLOW_METAINFO_MODALIASES "    <modalias>usb:v${vendor}p${product}d*</modalias>\n")
  endforeach()
  set(DUNSELLOW_METAINFO_SCREENSHOTS "")
  set(type " type=\"default\"")
  foreach(shot "home-page.png|The home page"
               "capture-page.png|The capture page with the camera's live picture"
               "photo-editor.png|The photo editor"
               "player-window.png|The media player")
    string(REPLACE "|" ";" shot "${shot}")
    list(GET shot 0 file)
    list(GET shot 1 caption)
    string(APPEND DUNSELLOW_METAINFO_SCREENSHOTS
           "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
           "      <image>${DUNSELLOW_SCREENSHOT_URL}/${file}</image>\n    </screenshot>\n")
    set(type "")
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/com.talvexa.Dunsellow.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/com.talvexa.Dunsellow.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/com.talvexa.Dunsellow.metainfo.xml DESTINATION share/metainfo)
endfunction()
