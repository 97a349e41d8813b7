-- Orders lines as plain byte strings.
function OnSort(a, b)
  if a < b then return -1 elseif a > b then return 1 else return 0 end
end
