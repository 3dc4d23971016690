local x, check = 1, 0
for round = 1, 100 do
  local l = {}
  for i = 1, 1000 do
    x = (x * 75 + 74) % 65537
    l[i] = x
  end
  table.sort(l)
  check = check + l[1] + l[501] + l[1000]
end
print(check)
