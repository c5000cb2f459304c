# Readers of what users and their files hand the plug-in: the preferences file, the
# description resources of a plug-in folder, and the report stored in a scene document.
bw_add_fuzz_target(preferences_file LIBS bw_core bwhost_testing)
bw_add_fuzz_target(stored_report LIBS bw_report_storage)
# The host's resource reader.
bw_add_fuzz_target(description_resource LIBS bwhost bwhost_testing)
# The self-test's read-back of the PDFs it writes.
bw_add_fuzz_target(pdf_readback LIBS bw_report_editor)
