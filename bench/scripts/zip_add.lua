-- Packs every file below $KX_SRC into $KX_ZIP (deflated, names relative to $KX_SRC).
local src = os.getenv("KX_SRC")
local z = zip()
assert(z:open(os.getenv("KX_ZIP")))
for _, f in ipairs(os.path.list(src .. "/*", true)) do
  assert(z:add(f, f:sub(#src + 2)))
end
z:close()
