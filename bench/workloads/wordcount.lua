local text = io.read("a")
local counts, distinct, total = {}, 0, 0
for line in text:gmatch("[^\n]*") do
  for w in line:gmatch("[^ ]+") do
    local c = counts[w]
    if c == nil then distinct = distinct + 1; c = 0 end
    counts[w] = c + 1
    total = total + 1
  end
end
print(distinct .. " " .. total .. " " .. (counts["the"] or 0))
