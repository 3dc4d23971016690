local t = {}
for i = 0, 200000 - 1 do t["k" .. tostring(i)] = i end
local total = 0
for i = 0, 200000 - 1 do total = total + t["k" .. tostring(i)] end
print(total)
