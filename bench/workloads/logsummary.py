import sys

log = sys.stdin.read()
statuses = {}
bytes_by_ip = {}
paths = {}
for line in log.split("\n"):
    line = line.strip()
    if line == "":
        continue
    parts = line.split(" ")
    ip, path, status, size = parts[0], parts[6], parts[8], int(parts[9])
    statuses[status] = statuses.get(status, 0) + 1
    bytes_by_ip[ip] = bytes_by_ip.get(ip, 0) + size
    paths[path] = paths.get(path, 0) + 1
most, ties = 0, 0
for p in paths:
    if paths[p] > most:
        most, ties = paths[p], 0
    if paths[p] == most:
        ties += 1
total = 0
for ip in bytes_by_ip:
    total += bytes_by_ip[ip]
print(len(statuses), statuses.get("200", 0), statuses.get("404", 0), len(bytes_by_ip), total, most, ties)
