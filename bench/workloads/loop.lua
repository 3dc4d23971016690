local acc = 0
local p = 1000003
for i = 0, 3000000 - 1 do acc = (acc + i * i) % p end
print(acc)
