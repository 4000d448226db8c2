# The autostart entry of the idle watch, end to end with the saver program alone (so also in the
# sanitized build): written, validated, read back as a session reads it, removed, refused.
add_test(NAME autostart COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/autostart_test.sh $<TARGET_FILE:cosmoria>)
set_tests_properties(autostart PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
