"""Damaged copies of a small file for the converters' tests: a few bytes
replaced, cut or inserted at random places."""


def damaged(base, rng, replace, insert, most_edits, most_cut):
    """A copy of the bytes `base` with 1 to most_edits edits: a byte replaced
    by one of `replace`, up to most_cut bytes cut, or up to most_cut bytes of
    `insert` put in."""
    data = bytearray(base)
    for _ in range(rng.randint(1, most_edits)):
        i = rng.randrange(len(data))
        op = rng.random()
        if op < 0.4:
            data[i] = rng.choice(replace)
        elif op < 0.7:
            del data[i:i + rng.randint(1, most_cut)]
        else:
            data[i:i] = bytes(rng.choice(insert) for _ in range(rng.randint(1, most_cut)))
    return bytes(data)
