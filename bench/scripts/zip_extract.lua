-- Unpacks $KX_ZIP into $KX_DEST.
local z = zip()
assert(z:open(os.getenv("KX_ZIP"), true))
assert(z:extractall(os.getenv("KX_DEST")))
z:close()
