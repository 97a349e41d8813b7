# Included by CTest after the discovered tests: those that change a setting of the whole
# system run alone, so that no other test meets the changed setting.
set_tests_properties(ListerSaving.KernelLinkProtectionChangesSystemWideSetting PROPERTIES RUN_SERIAL TRUE)
