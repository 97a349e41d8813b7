-- Keeps files larger than 1000 bytes.
function OnFile(path, time, size)
  return size > 1000
end
