local function sum_to(n) if n == 0 then return 0 end return n + sum_to(n - 1) end
local total = 0
for k = 1, 30 do total = total + sum_to(10000) end
print(total)
