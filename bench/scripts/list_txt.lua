-- Prints every '*.txt' below $KX_TREE, sorted as os.path.list sorts (case-insensitive).
local files = os.path.list(os.getenv("KX_TREE") .. "/*.txt", true)
io.write(table.concat(files, "\n"), "\n")
