-- Stock Lua doing what strings_copy.lua does: reads the lines of $KX_IN into a table and
-- writes them back to $KX_OUT (io.lines keeps each line's CR, so the copy is byte for byte).
local lines = {}
for line in io.lines(os.getenv("KX_IN")) do lines[#lines + 1] = line end
local out = assert(io.open(os.getenv("KX_OUT"), "wb"))
out:write(table.concat(lines, "\n"), "\n")
out:close()
