import sys, threading
n = int(sys.argv[1]) if len(sys.argv) > 1 else 1
total_work = int(sys.argv[2]) if len(sys.argv) > 2 else 4000000
results = []
def work(count):
    acc = 0
    for i in range(count):
        acc = (acc + i * 7) % 1000003
    results.append(acc)
ts = [threading.Thread(target=work, args=(total_work // n,)) for _ in range(n)]
for t in ts: t.start()
for t in ts: t.join()
print(total_work // n * n)
