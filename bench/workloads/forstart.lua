local small = {1, 2}
local n = 0
for i = 0, 200000 - 1 do
  for _, x in ipairs(small) do n = n + x end
end
print(n)
