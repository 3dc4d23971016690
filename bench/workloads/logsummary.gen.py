# A 3,000-line access log (about 234 KB), deterministic.
import sys

paths = ["/", "/index.html", "/about", "/api/items", "/api/items/42", "/static/app.js",
         "/static/style.css", "/login", "/logout", "/search?q=x"]
statuses = ["200", "200", "200", "200", "304", "404", "500", "301"]
x = 7
lines = []
for i in range(3000):
    x = (x * 1103515245 + 12345) % 2147483648
    ip = "10.0.%d.%d" % ((x >> 4) % 16, (x >> 9) % 200)
    path = paths[(x >> 3) % len(paths)]
    status = statuses[(x >> 6) % len(statuses)]
    size = (x >> 11) % 20000
    lines.append('  %s - - [21/Dec/2026:04:%02d:%02d +0000] "GET %s HTTP/1.1" %s %d "-" "agent/1.0"  ' %
                 (ip, (i // 60) % 60, i % 60, path, status, size))
sys.stdout.write("\n".join(lines) + "\n")
