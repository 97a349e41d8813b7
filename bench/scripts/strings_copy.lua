-- Loads $KX_IN as a string list and saves it as $KX_OUT.
table.savestrings(table.loadstrings(os.getenv("KX_IN")), os.getenv("KX_OUT"))
