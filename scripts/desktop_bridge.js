// The desktop bridge for pages on the maker's hosts arrives with its own commands.
