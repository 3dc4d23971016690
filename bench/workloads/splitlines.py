parts = ("abcdefghi\n" * 30000).split("\n")
if parts and parts[-1] == "":
    parts.pop()
print(len(parts), parts[0], parts[29999])
