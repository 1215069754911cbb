bones = ["root", "upper", "tip"]
// Near: every bone; far: root and upper; hidden: none.
lods = [3, 2, 0]
