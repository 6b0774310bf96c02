SELECT NAME ;
FROM people ;
WHERE 'ёл' $ NAME && comment