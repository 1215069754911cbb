print("usage: game [--level NAME]")
os.exit(2)
