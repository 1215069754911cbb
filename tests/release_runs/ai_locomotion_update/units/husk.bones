bones = ["root", "body"]
lods = [2]
