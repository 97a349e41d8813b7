-- Keeps paths longer than 40 bytes: a hook that declares only the path.
function OnFile(path)
  return #path > 40
end
